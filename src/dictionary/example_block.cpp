#include "dictionary/example_block.h"
