# @PHASE@ write: @N@ lines through standard output (redirected into a file);
# read: that file (@F@) back with gets, the line count on standard error.
set phase @PHASE@
if {$phase eq "write"} {
	for {set i 0} {$i < @N@} {incr i} {puts "line $i of the output written through redirected standard output"}
}
if {$phase eq "read"} {
	set f [open @F@]
	set n 0
	while {[gets $f line] >= 0} {incr n}
	close $f
	puts stderr $n
}
