#include "dictionary/safe_session.h"
