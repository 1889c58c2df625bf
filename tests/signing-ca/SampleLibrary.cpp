// A small library with some code in it, the subject of the signing tests.
#include <windows.h>

extern "C" __declspec(dllexport) int SigningSample(int x) { return x * 3 + 1; }
