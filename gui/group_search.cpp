// Group search.
