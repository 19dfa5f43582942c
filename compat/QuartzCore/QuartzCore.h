// Stands in for the Quartz Core framework: includes every Quartz Core header.
#pragma once

#include <QuartzCore/CAAnimation.h>
#include <QuartzCore/CABase.h>
#include <QuartzCore/CALayer.h>
#include <QuartzCore/CAShapeLayer.h>
#include <QuartzCore/CATransaction.h>
#include <QuartzCore/CATransform3D.h>
