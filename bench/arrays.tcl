for {set i 0} {$i < @N@} {incr i} {set a($i) $i}
set names [array names a]
set pairs [array get a]
array set b $pairs
puts "[array size a] [array size b]"
