set t {}
for {set i 0} {$i < @N@} {incr i} {
	append t "w$i "
}
set len [string length $t]
set n 0
for {set i 0} {$i < @N@} {incr i} {
	set p [string range $t $i [expr {$i + 7}]]
	set u [string toupper $p]
	incr n [string length $u]
}
set m [string map {w W { } _} $t]
puts "$len $n [string length $m] [string range $m 0 9]"
