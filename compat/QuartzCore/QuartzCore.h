// Stands in for the Quartz Core framework: includes every Quartz Core header.
#pragma once

#include <QuartzCore/CALayer.h>
