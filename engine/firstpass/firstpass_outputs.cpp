// First-pass outputs.
