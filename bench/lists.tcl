set l {}
for {set i 0} {$i < @N@} {incr i} {
	lappend l "item$i"
}
set n 0
foreach e $l {
	incr n [llength $e]
}
puts $n
