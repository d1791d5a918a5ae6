set x 1
set l {}
for {set i 0} {$i < @N@} {incr i} {
	set x [expr {($x * 1103515245 + 12345) % 2147483648}]
	lappend l [expr {$x - 1073741824}]
}
set s [lsort -integer $l]
set w {}
foreach e $l {
	lappend w "w$e"
}
set t [lsort $w]
puts "[lindex $s 0] [lindex $s end] [string length [lindex $t 0]] [llength $t]"
