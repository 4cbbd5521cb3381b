/* states */
#define STATE_INIT 7
#define STATE_12 345
#define STATE_0040 7
#define STATE_0041 46 /* lock */
