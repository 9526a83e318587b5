// The player's entry point: the game on the real window.
int fennrow_main();

int main() { return fennrow_main(); }
