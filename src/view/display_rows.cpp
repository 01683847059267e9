#include "view/display_rows.h"
