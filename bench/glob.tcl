# @N@ globs of a folder of 20,000 files (@D@); the count of the last.
set n 0
for {set i 0} {$i < @N@} {incr i} {set n [llength [glob "@D@/*"]]}
puts $n
