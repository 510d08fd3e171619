// Final-pass outputs.
