// The plug-in SDK: every tbx class, its owning holder and every Tb_ entry point.
#pragma once

#include "host/sdk/TbBinaryData.h"
#include "host/sdk/TbData.h"
#include "host/sdk/TbDateTime.h"
#include "host/sdk/TbError.h"
#include "host/sdk/TbExprEnv.h"
#include "host/sdk/TbExternCallBlock.h"
#include "host/sdk/TbFixPt.h"
#include "host/sdk/TbHolders.h"
#include "host/sdk/TbQuadChar.h"
#include "host/sdk/TbText.h"
#include "host/sdk/TbVectors.h"
