set x 0
set y 60
set z 40
set count 0
set a -10.0
set b 10.0
set c 28.0
set d -8.0
set e 3.0
set w 400
set h 640
set colour 0
set steps 0
while {$steps < @N@} {
	set xx [expr $x + 0.002 * ($a * $x + $b * $y)]
	set yy [expr $y + 0.002 * ($c * $x - $y - $x * $z)]
	set zz [expr $z + 0.002 * ($d * $z / $e + $x * $y)]
	set x1 [expr $x * 10 + $w]
	set y1 [expr -($z) * 10 + $h]
	set colour [expr $count % 255]
	set x $xx
	set y $yy
	set z $zz
	incr count
	incr steps
	if {$count > 30000} {
		set count 0
	}
}
puts "[format %.15f $x] [format %.15f $y] [format %.15f $z] $count $colour"
