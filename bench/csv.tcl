set x 1
set csv {}
for {set i 0} {$i < @N@} {incr i} {
	set x [expr {($x * 1103515245 + 12345) % 2147483648}]
	set k [expr {$x >> 16}]
	set x [expr {($x * 1103515245 + 12345) % 2147483648}]
	append csv "$i,name[expr {$k % 100}],[expr {($x >> 16) % 10000}],city[expr {$k / 1639}]\n"
}
set lines 0
set sum 0
foreach line [split $csv "\n"] {
	if {$line eq ""} continue
	lassign [split $line ,] id name amount city
	incr lines
	incr sum $amount
	incr names($name)
	incr cities($city)
}
puts "$lines $sum [array size names] [array size cities] $names(name7) $cities(city3)"
