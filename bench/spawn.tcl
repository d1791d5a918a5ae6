# A child writes @N@ bytes; exec takes them and the length is printed.
set v [exec sh -c {yes 0123456789abcdef | head -c @N@}]
puts [string length $v]
