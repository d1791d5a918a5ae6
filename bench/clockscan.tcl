set s 0
for {set i 0} {$i < @N@} {incr i} {
  set s [expr {$s + [clock scan "[expr {$i % 12 + 1}]/[expr {$i % 28 + 1}]/2023 10:[expr {$i % 60}]" -gmt 1]}]
}
puts $s
