// The test client of the plug-in model tests, built into this program too.
#include "../client/testclient.cpp"
