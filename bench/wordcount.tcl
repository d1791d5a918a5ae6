set x 1
set words {}
for {set i 0} {$i < @N@} {incr i} {
	set x [expr {($x * 1103515245 + 12345) % 2147483648}]
	set k [expr {($x >> 16) % 1000}]
	if {$k < 100} {lappend words a$k} else {lappend words word$k}
}
set text [join $words " "]
set n 0
foreach w [split $text " "] {
	incr count($w)
	incr n
}
set most 0
foreach {w c} [array get count] {
	if {$c > $most} {set most $c}
}
puts "$n [array size count] $most $count(a7)"
