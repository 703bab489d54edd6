#pragma once

// Blocks of 256 KiB and more (page bodies, parsed pages, large row lists) go back to the system
// as soon as they are freed. glibc otherwise raises that threshold each time such a block is
// freed, and then keeps a load's decoding buffers in the heap of every pool thread that made
// them: the process stays at the peak of its largest load. Call once, at the start of main;
// elsewhere than glibc it does nothing.
void devolverBloquesGrandes();
