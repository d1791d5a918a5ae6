set s 0
for {set i 0} {$i < @N@} {incr i} {set s [expr {$s + [clock format [expr {$i * 3607}] -format %Y%m%d%H]}]}
puts $s
