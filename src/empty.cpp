// Intentionally empty: lets a library layer exist before its first class.
