#include "translation/text_translator.h"
