// A shared object needs one source of its own; the module is made of its libraries.
