set g 0
set x 0
proc step {} {
	global g
	upvar 1 x y
	incr g
	set y $g
}
for {set i 0} {$i < @N@} {incr i} {step}
puts $x
