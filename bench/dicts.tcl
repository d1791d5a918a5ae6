# Dictionaries: @N@ keys filled one by one with dict set, dict exists on
# each, the size, and 1000 dict get on the value.
for {set i 0} {$i < @N@} {incr i} {dict set d k$i $i}
set hits 0
for {set i 0} {$i < @N@} {incr i} {if {[dict exists $d k$i]} {incr hits}}
set sum 0
for {set i 0} {$i < 1000} {incr i} {set sum [expr {$sum + [dict get $d k$i]}]}
puts "$hits [dict size $d] $sum"
