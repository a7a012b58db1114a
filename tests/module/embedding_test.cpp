// The embedding program of embedding_test.c, as a C++ program builds it.
#include "embedding_test.c"
