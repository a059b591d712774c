// The caddis program: the one application object and the toolkit's start-up.
#include "app/caddis_app.h"

CCaddisApp theApp;

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
