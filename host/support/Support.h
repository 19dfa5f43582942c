// The Support framework: geometry, strings, byte buffers, bitmaps, locks, task latency and debug
// switches.
#pragma once

#include "host/support/ByteBuffer.h"
#include "host/support/Coord.h"
#include "host/support/Coord3x3Matrix.h"
#include "host/support/CoordNative.h"
#include "host/support/CoordPoint.h"
#include "host/support/CoordRect.h"
#include "host/support/Debug.h"
#include "host/support/GeometryText.h"
#include "host/support/Image2D.h"
#include "host/support/Mutex.h"
#include "host/support/QuadChar.h"
#include "host/support/Task.h"
#include "host/support/UniversalPath.h"
#include "host/support/unistring.h"
