set l {}
for {set i 0} {$i < @N@} {incr i} {
	lappend l "item $i"
}
set n 0
for {set i 0} {$i < @N@} {incr i} {
	incr n [llength [lindex $l $i]]
}
puts $n
