set s {}
for {set i 0} {$i < @N@} {incr i} {set s [format "%5.2f %d %s %x" 3.14159 $i abc $i]}
set sum 0
for {set i 0} {$i < @N@} {incr i} {scan "$i 7" "%d %d" a b; set sum [expr {$sum + $a + $b}]}
puts "$s $sum"
