namespace kestrum {}
