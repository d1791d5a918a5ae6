// Commands on text values are added to this library family by family.
