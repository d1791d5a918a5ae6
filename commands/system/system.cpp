// Commands on the world outside the interpreter are added to this library family by family.
