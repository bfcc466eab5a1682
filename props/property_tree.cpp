// The property tree: a node with a name, a value and its children.
