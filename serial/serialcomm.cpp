#include "serialcomm.h"
