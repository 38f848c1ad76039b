// A library that loads but does not offer the plug-in's export.
extern "C" __attribute__((visibility("default"))) int NotThePlugInEntry() { return 0; }
