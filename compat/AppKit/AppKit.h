// The AppKit stand-in: headless windows, views, controls, menus, panels and alerts, driven by a
// user-action driver, drawn through cairo and measured through Pango.
//
// Delegate and data-source methods whose selectors share a first keyword are named from all
// their keywords: textView:shouldChangeTextInRange:replacementString: is
// textViewShouldChangeTextInRange(textView, range, replacementString).
#pragma once

#include <AppKit/NSAccessibility.h>
#include <AppKit/NSAccessibilityElement.h>
#include <AppKit/NSAlert.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSBezierPath.h>
#include <AppKit/NSBox.h>
#include <AppKit/NSButton.h>
#include <AppKit/NSCell.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSComboBox.h>
#include <AppKit/NSControl.h>
#include <AppKit/NSCursor.h>
#include <AppKit/NSDragging.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSFont.h>
#include <AppKit/NSFormatter.h>
#include <AppKit/NSGraphics.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImage.h>
#include <AppKit/NSImageRep.h>
#include <AppKit/NSImageView.h>
#include <AppKit/NSMainThreadChecker.h>
#include <AppKit/NSMatrix.h>
#include <AppKit/NSMenu.h>
#include <AppKit/NSPanel.h>
#include <AppKit/NSPasteboard.h>
#include <AppKit/NSPopUpButton.h>
#include <AppKit/NSPrintInfo.h>
#include <AppKit/NSPrintOperation.h>
#include <AppKit/NSProgressIndicator.h>
#include <AppKit/NSResponder.h>
#include <AppKit/NSSavePanel.h>
#include <AppKit/NSScreen.h>
#include <AppKit/NSScrollView.h>
#include <AppKit/NSScroller.h>
#include <AppKit/NSSlider.h>
#include <AppKit/NSStringDrawing.h>
#include <AppKit/NSTabView.h>
#include <AppKit/NSTableView.h>
#include <AppKit/NSTextField.h>
#include <AppKit/NSTextView.h>
#include <AppKit/NSTrackingArea.h>
#include <AppKit/NSView.h>
#include <AppKit/NSWindow.h>
#include <AppKit/NSWorkspace.h>
#include <AppKit/driver/TBXAccessibilityLog.h>
#include <AppKit/driver/TBXCreationFailures.h>
#include <AppKit/driver/TBXDragActions.h>
#include <AppKit/driver/TBXPointerActions.h>
#include <AppKit/driver/TBXUserActions.h>
