// X helpers for the window tests.
