# Growth: the time of single operations on structures of @N@ elements, the
# twin of growth.qt for tclsh and jimsh (microseconds from the clock, the
# loops inside procedures as Tcl code runs best). A command this interpreter
# lacks gives its cell the line "KEY missing MESSAGE".
set n @N@
set budget [expr {@BUDGET@ * 1000}]

proc shape {ops} {
	global n
	if {$ops <= $n} {
		set step [expr {$n / $ops}]
		return [list 1 [expr {$ops * $step}] $step $ops]
	}
	set passes [expr {($ops + $n - 1) / $n}]
	list $passes $n 1 [expr {$passes * $n}]
}

set template {
	global l s d a base
	set t0 [clock microseconds]
	for {set p 0} {$p < $passes} {incr p} {
		@RESET@
		for {set j 0} {$j < $lim} {incr j $step} {@BODY@}
	}
	expr {[clock microseconds] - $t0}
}
proc runs {key reset body} {
	global template
	proc run_$key {passes lim step} [string map [list @RESET@ $reset @BODY@ $body] $template]
	proc empty_$key {passes lim step} [string map [list @RESET@ $reset @BODY@ {}] $template]
}

proc cell {key} {
	global budget
	if {[catch {run_$key 1 1 1} msg]} {
		puts "$key missing [lindex [split $msg \n] 0]"
		return
	}
	set ops 1
	while 1 {
		lassign [shape $ops] passes lim step ops
		set t [run_$key $passes $lim $step]
		if {$t >= $budget} break
		if {$t * 10 < $budget} {set ops [expr {$ops * 10}]} else {set ops [expr {$ops * 2}]}
	}
	set z [empty_$key $passes $lim $step]
	puts "$key $t $z $ops"
}

runs lindex {} {lindex $l $j}
runs llength {} {llength $l}
runs lset {} {lset l $j x}
runs lappend {set l $base; lappend l 0} {lappend l $j}
runs sindex {} {string index $s $j}
runs dget {} {dict get $d k$j}
runs dset {} {dict set d k$j x}
runs aset {} {set a($j) x}
runs aget {} {array get a}

set l {}
for {set i 0} {$i < $n} {incr i} {lappend l $i}
set s {}
for {set i 0} {$i < $n / 10} {incr i} {append s abcdefghij}
for {set i 0} {$i < $n} {incr i} {dict set d k$i $i}
for {set i 0} {$i < $n} {incr i} {set a($i) $i}
puts "check [lindex $l 7] [llength $l] [string index $s 7] [dict get $d k7] [llength [array get a]]"

foreach key {lindex llength lset} {cell $key}
set base $l
foreach key {lappend sindex dget dset aset aget} {cell $key}
puts "check [lindex $l 0] [lindex $l $n] [dict get $d k0] $a(0)"
