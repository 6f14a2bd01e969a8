// Owns the libraries' precompiled header.
