// Kernels of a known register pressure for the amdgcn compile's check
// (simt_model_test --case registers): live_N loads N floats, keeps all N
// live across a barrier, then uses each twice in an order unlike the
// loads', so that a GPU compiler holds at least N vector registers and,
// for the addresses and the sum, a few more.
__kernel void live_8(__global float *a)
{
    int i = get_global_id(0);
    float x0 = a[i * 8 + 0]; float x1 = a[i * 8 + 1]; float x2 = a[i * 8 + 2]; float x3 = a[i * 8 + 3]; float x4 = a[i * 8 + 4]; float x5 = a[i * 8 + 5]; float x6 = a[i * 8 + 6]; float x7 = a[i * 8 + 7];
    barrier(CLK_GLOBAL_MEM_FENCE);
    float s = 0.0f;
    s = s * x0 + x3; s = s * x1 + x2; s = s * x2 + x1; s = s * x3 + x0; s = s * x4 + x7; s = s * x5 + x6; s = s * x6 + x5; s = s * x7 + x4;
    a[i * 8 + 0] = s * x0; a[i * 8 + 1] = s * x1; a[i * 8 + 2] = s * x2; a[i * 8 + 3] = s * x3; a[i * 8 + 4] = s * x4; a[i * 8 + 5] = s * x5; a[i * 8 + 6] = s * x6; a[i * 8 + 7] = s * x7;
}

__kernel void live_40(__global float *a)
{
    int i = get_global_id(0);
    float x0 = a[i * 40 + 0]; float x1 = a[i * 40 + 1]; float x2 = a[i * 40 + 2]; float x3 = a[i * 40 + 3]; float x4 = a[i * 40 + 4]; float x5 = a[i * 40 + 5]; float x6 = a[i * 40 + 6]; float x7 = a[i * 40 + 7];
    float x8 = a[i * 40 + 8]; float x9 = a[i * 40 + 9]; float x10 = a[i * 40 + 10]; float x11 = a[i * 40 + 11]; float x12 = a[i * 40 + 12]; float x13 = a[i * 40 + 13]; float x14 = a[i * 40 + 14]; float x15 = a[i * 40 + 15];
    float x16 = a[i * 40 + 16]; float x17 = a[i * 40 + 17]; float x18 = a[i * 40 + 18]; float x19 = a[i * 40 + 19]; float x20 = a[i * 40 + 20]; float x21 = a[i * 40 + 21]; float x22 = a[i * 40 + 22]; float x23 = a[i * 40 + 23];
    float x24 = a[i * 40 + 24]; float x25 = a[i * 40 + 25]; float x26 = a[i * 40 + 26]; float x27 = a[i * 40 + 27]; float x28 = a[i * 40 + 28]; float x29 = a[i * 40 + 29]; float x30 = a[i * 40 + 30]; float x31 = a[i * 40 + 31];
    float x32 = a[i * 40 + 32]; float x33 = a[i * 40 + 33]; float x34 = a[i * 40 + 34]; float x35 = a[i * 40 + 35]; float x36 = a[i * 40 + 36]; float x37 = a[i * 40 + 37]; float x38 = a[i * 40 + 38]; float x39 = a[i * 40 + 39];
    barrier(CLK_GLOBAL_MEM_FENCE);
    float s = 0.0f;
    s = s * x0 + x3; s = s * x1 + x10; s = s * x2 + x17; s = s * x3 + x24; s = s * x4 + x31; s = s * x5 + x38; s = s * x6 + x5; s = s * x7 + x12;
    s = s * x8 + x19; s = s * x9 + x26; s = s * x10 + x33; s = s * x11 + x0; s = s * x12 + x7; s = s * x13 + x14; s = s * x14 + x21; s = s * x15 + x28;
    s = s * x16 + x35; s = s * x17 + x2; s = s * x18 + x9; s = s * x19 + x16; s = s * x20 + x23; s = s * x21 + x30; s = s * x22 + x37; s = s * x23 + x4;
    s = s * x24 + x11; s = s * x25 + x18; s = s * x26 + x25; s = s * x27 + x32; s = s * x28 + x39; s = s * x29 + x6; s = s * x30 + x13; s = s * x31 + x20;
    s = s * x32 + x27; s = s * x33 + x34; s = s * x34 + x1; s = s * x35 + x8; s = s * x36 + x15; s = s * x37 + x22; s = s * x38 + x29; s = s * x39 + x36;
    a[i * 40 + 0] = s * x0; a[i * 40 + 1] = s * x1; a[i * 40 + 2] = s * x2; a[i * 40 + 3] = s * x3; a[i * 40 + 4] = s * x4; a[i * 40 + 5] = s * x5; a[i * 40 + 6] = s * x6; a[i * 40 + 7] = s * x7;
    a[i * 40 + 8] = s * x8; a[i * 40 + 9] = s * x9; a[i * 40 + 10] = s * x10; a[i * 40 + 11] = s * x11; a[i * 40 + 12] = s * x12; a[i * 40 + 13] = s * x13; a[i * 40 + 14] = s * x14; a[i * 40 + 15] = s * x15;
    a[i * 40 + 16] = s * x16; a[i * 40 + 17] = s * x17; a[i * 40 + 18] = s * x18; a[i * 40 + 19] = s * x19; a[i * 40 + 20] = s * x20; a[i * 40 + 21] = s * x21; a[i * 40 + 22] = s * x22; a[i * 40 + 23] = s * x23;
    a[i * 40 + 24] = s * x24; a[i * 40 + 25] = s * x25; a[i * 40 + 26] = s * x26; a[i * 40 + 27] = s * x27; a[i * 40 + 28] = s * x28; a[i * 40 + 29] = s * x29; a[i * 40 + 30] = s * x30; a[i * 40 + 31] = s * x31;
    a[i * 40 + 32] = s * x32; a[i * 40 + 33] = s * x33; a[i * 40 + 34] = s * x34; a[i * 40 + 35] = s * x35; a[i * 40 + 36] = s * x36; a[i * 40 + 37] = s * x37; a[i * 40 + 38] = s * x38; a[i * 40 + 39] = s * x39;
}

__kernel void live_70(__global float *a)
{
    int i = get_global_id(0);
    float x0 = a[i * 70 + 0]; float x1 = a[i * 70 + 1]; float x2 = a[i * 70 + 2]; float x3 = a[i * 70 + 3]; float x4 = a[i * 70 + 4]; float x5 = a[i * 70 + 5]; float x6 = a[i * 70 + 6]; float x7 = a[i * 70 + 7];
    float x8 = a[i * 70 + 8]; float x9 = a[i * 70 + 9]; float x10 = a[i * 70 + 10]; float x11 = a[i * 70 + 11]; float x12 = a[i * 70 + 12]; float x13 = a[i * 70 + 13]; float x14 = a[i * 70 + 14]; float x15 = a[i * 70 + 15];
    float x16 = a[i * 70 + 16]; float x17 = a[i * 70 + 17]; float x18 = a[i * 70 + 18]; float x19 = a[i * 70 + 19]; float x20 = a[i * 70 + 20]; float x21 = a[i * 70 + 21]; float x22 = a[i * 70 + 22]; float x23 = a[i * 70 + 23];
    float x24 = a[i * 70 + 24]; float x25 = a[i * 70 + 25]; float x26 = a[i * 70 + 26]; float x27 = a[i * 70 + 27]; float x28 = a[i * 70 + 28]; float x29 = a[i * 70 + 29]; float x30 = a[i * 70 + 30]; float x31 = a[i * 70 + 31];
    float x32 = a[i * 70 + 32]; float x33 = a[i * 70 + 33]; float x34 = a[i * 70 + 34]; float x35 = a[i * 70 + 35]; float x36 = a[i * 70 + 36]; float x37 = a[i * 70 + 37]; float x38 = a[i * 70 + 38]; float x39 = a[i * 70 + 39];
    float x40 = a[i * 70 + 40]; float x41 = a[i * 70 + 41]; float x42 = a[i * 70 + 42]; float x43 = a[i * 70 + 43]; float x44 = a[i * 70 + 44]; float x45 = a[i * 70 + 45]; float x46 = a[i * 70 + 46]; float x47 = a[i * 70 + 47];
    float x48 = a[i * 70 + 48]; float x49 = a[i * 70 + 49]; float x50 = a[i * 70 + 50]; float x51 = a[i * 70 + 51]; float x52 = a[i * 70 + 52]; float x53 = a[i * 70 + 53]; float x54 = a[i * 70 + 54]; float x55 = a[i * 70 + 55];
    float x56 = a[i * 70 + 56]; float x57 = a[i * 70 + 57]; float x58 = a[i * 70 + 58]; float x59 = a[i * 70 + 59]; float x60 = a[i * 70 + 60]; float x61 = a[i * 70 + 61]; float x62 = a[i * 70 + 62]; float x63 = a[i * 70 + 63];
    float x64 = a[i * 70 + 64]; float x65 = a[i * 70 + 65]; float x66 = a[i * 70 + 66]; float x67 = a[i * 70 + 67]; float x68 = a[i * 70 + 68]; float x69 = a[i * 70 + 69];
    barrier(CLK_GLOBAL_MEM_FENCE);
    float s = 0.0f;
    s = s * x0 + x3; s = s * x1 + x10; s = s * x2 + x17; s = s * x3 + x24; s = s * x4 + x31; s = s * x5 + x38; s = s * x6 + x45; s = s * x7 + x52;
    s = s * x8 + x59; s = s * x9 + x66; s = s * x10 + x3; s = s * x11 + x10; s = s * x12 + x17; s = s * x13 + x24; s = s * x14 + x31; s = s * x15 + x38;
    s = s * x16 + x45; s = s * x17 + x52; s = s * x18 + x59; s = s * x19 + x66; s = s * x20 + x3; s = s * x21 + x10; s = s * x22 + x17; s = s * x23 + x24;
    s = s * x24 + x31; s = s * x25 + x38; s = s * x26 + x45; s = s * x27 + x52; s = s * x28 + x59; s = s * x29 + x66; s = s * x30 + x3; s = s * x31 + x10;
    s = s * x32 + x17; s = s * x33 + x24; s = s * x34 + x31; s = s * x35 + x38; s = s * x36 + x45; s = s * x37 + x52; s = s * x38 + x59; s = s * x39 + x66;
    s = s * x40 + x3; s = s * x41 + x10; s = s * x42 + x17; s = s * x43 + x24; s = s * x44 + x31; s = s * x45 + x38; s = s * x46 + x45; s = s * x47 + x52;
    s = s * x48 + x59; s = s * x49 + x66; s = s * x50 + x3; s = s * x51 + x10; s = s * x52 + x17; s = s * x53 + x24; s = s * x54 + x31; s = s * x55 + x38;
    s = s * x56 + x45; s = s * x57 + x52; s = s * x58 + x59; s = s * x59 + x66; s = s * x60 + x3; s = s * x61 + x10; s = s * x62 + x17; s = s * x63 + x24;
    s = s * x64 + x31; s = s * x65 + x38; s = s * x66 + x45; s = s * x67 + x52; s = s * x68 + x59; s = s * x69 + x66;
    a[i * 70 + 0] = s * x0; a[i * 70 + 1] = s * x1; a[i * 70 + 2] = s * x2; a[i * 70 + 3] = s * x3; a[i * 70 + 4] = s * x4; a[i * 70 + 5] = s * x5; a[i * 70 + 6] = s * x6; a[i * 70 + 7] = s * x7;
    a[i * 70 + 8] = s * x8; a[i * 70 + 9] = s * x9; a[i * 70 + 10] = s * x10; a[i * 70 + 11] = s * x11; a[i * 70 + 12] = s * x12; a[i * 70 + 13] = s * x13; a[i * 70 + 14] = s * x14; a[i * 70 + 15] = s * x15;
    a[i * 70 + 16] = s * x16; a[i * 70 + 17] = s * x17; a[i * 70 + 18] = s * x18; a[i * 70 + 19] = s * x19; a[i * 70 + 20] = s * x20; a[i * 70 + 21] = s * x21; a[i * 70 + 22] = s * x22; a[i * 70 + 23] = s * x23;
    a[i * 70 + 24] = s * x24; a[i * 70 + 25] = s * x25; a[i * 70 + 26] = s * x26; a[i * 70 + 27] = s * x27; a[i * 70 + 28] = s * x28; a[i * 70 + 29] = s * x29; a[i * 70 + 30] = s * x30; a[i * 70 + 31] = s * x31;
    a[i * 70 + 32] = s * x32; a[i * 70 + 33] = s * x33; a[i * 70 + 34] = s * x34; a[i * 70 + 35] = s * x35; a[i * 70 + 36] = s * x36; a[i * 70 + 37] = s * x37; a[i * 70 + 38] = s * x38; a[i * 70 + 39] = s * x39;
    a[i * 70 + 40] = s * x40; a[i * 70 + 41] = s * x41; a[i * 70 + 42] = s * x42; a[i * 70 + 43] = s * x43; a[i * 70 + 44] = s * x44; a[i * 70 + 45] = s * x45; a[i * 70 + 46] = s * x46; a[i * 70 + 47] = s * x47;
    a[i * 70 + 48] = s * x48; a[i * 70 + 49] = s * x49; a[i * 70 + 50] = s * x50; a[i * 70 + 51] = s * x51; a[i * 70 + 52] = s * x52; a[i * 70 + 53] = s * x53; a[i * 70 + 54] = s * x54; a[i * 70 + 55] = s * x55;
    a[i * 70 + 56] = s * x56; a[i * 70 + 57] = s * x57; a[i * 70 + 58] = s * x58; a[i * 70 + 59] = s * x59; a[i * 70 + 60] = s * x60; a[i * 70 + 61] = s * x61; a[i * 70 + 62] = s * x62; a[i * 70 + 63] = s * x63;
    a[i * 70 + 64] = s * x64; a[i * 70 + 65] = s * x65; a[i * 70 + 66] = s * x66; a[i * 70 + 67] = s * x67; a[i * 70 + 68] = s * x68; a[i * 70 + 69] = s * x69;
}

__kernel void live_100(__global float *a)
{
    int i = get_global_id(0);
    float x0 = a[i * 100 + 0]; float x1 = a[i * 100 + 1]; float x2 = a[i * 100 + 2]; float x3 = a[i * 100 + 3]; float x4 = a[i * 100 + 4]; float x5 = a[i * 100 + 5]; float x6 = a[i * 100 + 6]; float x7 = a[i * 100 + 7];
    float x8 = a[i * 100 + 8]; float x9 = a[i * 100 + 9]; float x10 = a[i * 100 + 10]; float x11 = a[i * 100 + 11]; float x12 = a[i * 100 + 12]; float x13 = a[i * 100 + 13]; float x14 = a[i * 100 + 14]; float x15 = a[i * 100 + 15];
    float x16 = a[i * 100 + 16]; float x17 = a[i * 100 + 17]; float x18 = a[i * 100 + 18]; float x19 = a[i * 100 + 19]; float x20 = a[i * 100 + 20]; float x21 = a[i * 100 + 21]; float x22 = a[i * 100 + 22]; float x23 = a[i * 100 + 23];
    float x24 = a[i * 100 + 24]; float x25 = a[i * 100 + 25]; float x26 = a[i * 100 + 26]; float x27 = a[i * 100 + 27]; float x28 = a[i * 100 + 28]; float x29 = a[i * 100 + 29]; float x30 = a[i * 100 + 30]; float x31 = a[i * 100 + 31];
    float x32 = a[i * 100 + 32]; float x33 = a[i * 100 + 33]; float x34 = a[i * 100 + 34]; float x35 = a[i * 100 + 35]; float x36 = a[i * 100 + 36]; float x37 = a[i * 100 + 37]; float x38 = a[i * 100 + 38]; float x39 = a[i * 100 + 39];
    float x40 = a[i * 100 + 40]; float x41 = a[i * 100 + 41]; float x42 = a[i * 100 + 42]; float x43 = a[i * 100 + 43]; float x44 = a[i * 100 + 44]; float x45 = a[i * 100 + 45]; float x46 = a[i * 100 + 46]; float x47 = a[i * 100 + 47];
    float x48 = a[i * 100 + 48]; float x49 = a[i * 100 + 49]; float x50 = a[i * 100 + 50]; float x51 = a[i * 100 + 51]; float x52 = a[i * 100 + 52]; float x53 = a[i * 100 + 53]; float x54 = a[i * 100 + 54]; float x55 = a[i * 100 + 55];
    float x56 = a[i * 100 + 56]; float x57 = a[i * 100 + 57]; float x58 = a[i * 100 + 58]; float x59 = a[i * 100 + 59]; float x60 = a[i * 100 + 60]; float x61 = a[i * 100 + 61]; float x62 = a[i * 100 + 62]; float x63 = a[i * 100 + 63];
    float x64 = a[i * 100 + 64]; float x65 = a[i * 100 + 65]; float x66 = a[i * 100 + 66]; float x67 = a[i * 100 + 67]; float x68 = a[i * 100 + 68]; float x69 = a[i * 100 + 69]; float x70 = a[i * 100 + 70]; float x71 = a[i * 100 + 71];
    float x72 = a[i * 100 + 72]; float x73 = a[i * 100 + 73]; float x74 = a[i * 100 + 74]; float x75 = a[i * 100 + 75]; float x76 = a[i * 100 + 76]; float x77 = a[i * 100 + 77]; float x78 = a[i * 100 + 78]; float x79 = a[i * 100 + 79];
    float x80 = a[i * 100 + 80]; float x81 = a[i * 100 + 81]; float x82 = a[i * 100 + 82]; float x83 = a[i * 100 + 83]; float x84 = a[i * 100 + 84]; float x85 = a[i * 100 + 85]; float x86 = a[i * 100 + 86]; float x87 = a[i * 100 + 87];
    float x88 = a[i * 100 + 88]; float x89 = a[i * 100 + 89]; float x90 = a[i * 100 + 90]; float x91 = a[i * 100 + 91]; float x92 = a[i * 100 + 92]; float x93 = a[i * 100 + 93]; float x94 = a[i * 100 + 94]; float x95 = a[i * 100 + 95];
    float x96 = a[i * 100 + 96]; float x97 = a[i * 100 + 97]; float x98 = a[i * 100 + 98]; float x99 = a[i * 100 + 99];
    barrier(CLK_GLOBAL_MEM_FENCE);
    float s = 0.0f;
    s = s * x0 + x3; s = s * x1 + x10; s = s * x2 + x17; s = s * x3 + x24; s = s * x4 + x31; s = s * x5 + x38; s = s * x6 + x45; s = s * x7 + x52;
    s = s * x8 + x59; s = s * x9 + x66; s = s * x10 + x73; s = s * x11 + x80; s = s * x12 + x87; s = s * x13 + x94; s = s * x14 + x1; s = s * x15 + x8;
    s = s * x16 + x15; s = s * x17 + x22; s = s * x18 + x29; s = s * x19 + x36; s = s * x20 + x43; s = s * x21 + x50; s = s * x22 + x57; s = s * x23 + x64;
    s = s * x24 + x71; s = s * x25 + x78; s = s * x26 + x85; s = s * x27 + x92; s = s * x28 + x99; s = s * x29 + x6; s = s * x30 + x13; s = s * x31 + x20;
    s = s * x32 + x27; s = s * x33 + x34; s = s * x34 + x41; s = s * x35 + x48; s = s * x36 + x55; s = s * x37 + x62; s = s * x38 + x69; s = s * x39 + x76;
    s = s * x40 + x83; s = s * x41 + x90; s = s * x42 + x97; s = s * x43 + x4; s = s * x44 + x11; s = s * x45 + x18; s = s * x46 + x25; s = s * x47 + x32;
    s = s * x48 + x39; s = s * x49 + x46; s = s * x50 + x53; s = s * x51 + x60; s = s * x52 + x67; s = s * x53 + x74; s = s * x54 + x81; s = s * x55 + x88;
    s = s * x56 + x95; s = s * x57 + x2; s = s * x58 + x9; s = s * x59 + x16; s = s * x60 + x23; s = s * x61 + x30; s = s * x62 + x37; s = s * x63 + x44;
    s = s * x64 + x51; s = s * x65 + x58; s = s * x66 + x65; s = s * x67 + x72; s = s * x68 + x79; s = s * x69 + x86; s = s * x70 + x93; s = s * x71 + x0;
    s = s * x72 + x7; s = s * x73 + x14; s = s * x74 + x21; s = s * x75 + x28; s = s * x76 + x35; s = s * x77 + x42; s = s * x78 + x49; s = s * x79 + x56;
    s = s * x80 + x63; s = s * x81 + x70; s = s * x82 + x77; s = s * x83 + x84; s = s * x84 + x91; s = s * x85 + x98; s = s * x86 + x5; s = s * x87 + x12;
    s = s * x88 + x19; s = s * x89 + x26; s = s * x90 + x33; s = s * x91 + x40; s = s * x92 + x47; s = s * x93 + x54; s = s * x94 + x61; s = s * x95 + x68;
    s = s * x96 + x75; s = s * x97 + x82; s = s * x98 + x89; s = s * x99 + x96;
    a[i * 100 + 0] = s * x0; a[i * 100 + 1] = s * x1; a[i * 100 + 2] = s * x2; a[i * 100 + 3] = s * x3; a[i * 100 + 4] = s * x4; a[i * 100 + 5] = s * x5; a[i * 100 + 6] = s * x6; a[i * 100 + 7] = s * x7;
    a[i * 100 + 8] = s * x8; a[i * 100 + 9] = s * x9; a[i * 100 + 10] = s * x10; a[i * 100 + 11] = s * x11; a[i * 100 + 12] = s * x12; a[i * 100 + 13] = s * x13; a[i * 100 + 14] = s * x14; a[i * 100 + 15] = s * x15;
    a[i * 100 + 16] = s * x16; a[i * 100 + 17] = s * x17; a[i * 100 + 18] = s * x18; a[i * 100 + 19] = s * x19; a[i * 100 + 20] = s * x20; a[i * 100 + 21] = s * x21; a[i * 100 + 22] = s * x22; a[i * 100 + 23] = s * x23;
    a[i * 100 + 24] = s * x24; a[i * 100 + 25] = s * x25; a[i * 100 + 26] = s * x26; a[i * 100 + 27] = s * x27; a[i * 100 + 28] = s * x28; a[i * 100 + 29] = s * x29; a[i * 100 + 30] = s * x30; a[i * 100 + 31] = s * x31;
    a[i * 100 + 32] = s * x32; a[i * 100 + 33] = s * x33; a[i * 100 + 34] = s * x34; a[i * 100 + 35] = s * x35; a[i * 100 + 36] = s * x36; a[i * 100 + 37] = s * x37; a[i * 100 + 38] = s * x38; a[i * 100 + 39] = s * x39;
    a[i * 100 + 40] = s * x40; a[i * 100 + 41] = s * x41; a[i * 100 + 42] = s * x42; a[i * 100 + 43] = s * x43; a[i * 100 + 44] = s * x44; a[i * 100 + 45] = s * x45; a[i * 100 + 46] = s * x46; a[i * 100 + 47] = s * x47;
    a[i * 100 + 48] = s * x48; a[i * 100 + 49] = s * x49; a[i * 100 + 50] = s * x50; a[i * 100 + 51] = s * x51; a[i * 100 + 52] = s * x52; a[i * 100 + 53] = s * x53; a[i * 100 + 54] = s * x54; a[i * 100 + 55] = s * x55;
    a[i * 100 + 56] = s * x56; a[i * 100 + 57] = s * x57; a[i * 100 + 58] = s * x58; a[i * 100 + 59] = s * x59; a[i * 100 + 60] = s * x60; a[i * 100 + 61] = s * x61; a[i * 100 + 62] = s * x62; a[i * 100 + 63] = s * x63;
    a[i * 100 + 64] = s * x64; a[i * 100 + 65] = s * x65; a[i * 100 + 66] = s * x66; a[i * 100 + 67] = s * x67; a[i * 100 + 68] = s * x68; a[i * 100 + 69] = s * x69; a[i * 100 + 70] = s * x70; a[i * 100 + 71] = s * x71;
    a[i * 100 + 72] = s * x72; a[i * 100 + 73] = s * x73; a[i * 100 + 74] = s * x74; a[i * 100 + 75] = s * x75; a[i * 100 + 76] = s * x76; a[i * 100 + 77] = s * x77; a[i * 100 + 78] = s * x78; a[i * 100 + 79] = s * x79;
    a[i * 100 + 80] = s * x80; a[i * 100 + 81] = s * x81; a[i * 100 + 82] = s * x82; a[i * 100 + 83] = s * x83; a[i * 100 + 84] = s * x84; a[i * 100 + 85] = s * x85; a[i * 100 + 86] = s * x86; a[i * 100 + 87] = s * x87;
    a[i * 100 + 88] = s * x88; a[i * 100 + 89] = s * x89; a[i * 100 + 90] = s * x90; a[i * 100 + 91] = s * x91; a[i * 100 + 92] = s * x92; a[i * 100 + 93] = s * x93; a[i * 100 + 94] = s * x94; a[i * 100 + 95] = s * x95;
    a[i * 100 + 96] = s * x96; a[i * 100 + 97] = s * x97; a[i * 100 + 98] = s * x98; a[i * 100 + 99] = s * x99;
}

__kernel void live_130(__global float *a)
{
    int i = get_global_id(0);
    float x0 = a[i * 130 + 0]; float x1 = a[i * 130 + 1]; float x2 = a[i * 130 + 2]; float x3 = a[i * 130 + 3]; float x4 = a[i * 130 + 4]; float x5 = a[i * 130 + 5]; float x6 = a[i * 130 + 6]; float x7 = a[i * 130 + 7];
    float x8 = a[i * 130 + 8]; float x9 = a[i * 130 + 9]; float x10 = a[i * 130 + 10]; float x11 = a[i * 130 + 11]; float x12 = a[i * 130 + 12]; float x13 = a[i * 130 + 13]; float x14 = a[i * 130 + 14]; float x15 = a[i * 130 + 15];
    float x16 = a[i * 130 + 16]; float x17 = a[i * 130 + 17]; float x18 = a[i * 130 + 18]; float x19 = a[i * 130 + 19]; float x20 = a[i * 130 + 20]; float x21 = a[i * 130 + 21]; float x22 = a[i * 130 + 22]; float x23 = a[i * 130 + 23];
    float x24 = a[i * 130 + 24]; float x25 = a[i * 130 + 25]; float x26 = a[i * 130 + 26]; float x27 = a[i * 130 + 27]; float x28 = a[i * 130 + 28]; float x29 = a[i * 130 + 29]; float x30 = a[i * 130 + 30]; float x31 = a[i * 130 + 31];
    float x32 = a[i * 130 + 32]; float x33 = a[i * 130 + 33]; float x34 = a[i * 130 + 34]; float x35 = a[i * 130 + 35]; float x36 = a[i * 130 + 36]; float x37 = a[i * 130 + 37]; float x38 = a[i * 130 + 38]; float x39 = a[i * 130 + 39];
    float x40 = a[i * 130 + 40]; float x41 = a[i * 130 + 41]; float x42 = a[i * 130 + 42]; float x43 = a[i * 130 + 43]; float x44 = a[i * 130 + 44]; float x45 = a[i * 130 + 45]; float x46 = a[i * 130 + 46]; float x47 = a[i * 130 + 47];
    float x48 = a[i * 130 + 48]; float x49 = a[i * 130 + 49]; float x50 = a[i * 130 + 50]; float x51 = a[i * 130 + 51]; float x52 = a[i * 130 + 52]; float x53 = a[i * 130 + 53]; float x54 = a[i * 130 + 54]; float x55 = a[i * 130 + 55];
    float x56 = a[i * 130 + 56]; float x57 = a[i * 130 + 57]; float x58 = a[i * 130 + 58]; float x59 = a[i * 130 + 59]; float x60 = a[i * 130 + 60]; float x61 = a[i * 130 + 61]; float x62 = a[i * 130 + 62]; float x63 = a[i * 130 + 63];
    float x64 = a[i * 130 + 64]; float x65 = a[i * 130 + 65]; float x66 = a[i * 130 + 66]; float x67 = a[i * 130 + 67]; float x68 = a[i * 130 + 68]; float x69 = a[i * 130 + 69]; float x70 = a[i * 130 + 70]; float x71 = a[i * 130 + 71];
    float x72 = a[i * 130 + 72]; float x73 = a[i * 130 + 73]; float x74 = a[i * 130 + 74]; float x75 = a[i * 130 + 75]; float x76 = a[i * 130 + 76]; float x77 = a[i * 130 + 77]; float x78 = a[i * 130 + 78]; float x79 = a[i * 130 + 79];
    float x80 = a[i * 130 + 80]; float x81 = a[i * 130 + 81]; float x82 = a[i * 130 + 82]; float x83 = a[i * 130 + 83]; float x84 = a[i * 130 + 84]; float x85 = a[i * 130 + 85]; float x86 = a[i * 130 + 86]; float x87 = a[i * 130 + 87];
    float x88 = a[i * 130 + 88]; float x89 = a[i * 130 + 89]; float x90 = a[i * 130 + 90]; float x91 = a[i * 130 + 91]; float x92 = a[i * 130 + 92]; float x93 = a[i * 130 + 93]; float x94 = a[i * 130 + 94]; float x95 = a[i * 130 + 95];
    float x96 = a[i * 130 + 96]; float x97 = a[i * 130 + 97]; float x98 = a[i * 130 + 98]; float x99 = a[i * 130 + 99]; float x100 = a[i * 130 + 100]; float x101 = a[i * 130 + 101]; float x102 = a[i * 130 + 102]; float x103 = a[i * 130 + 103];
    float x104 = a[i * 130 + 104]; float x105 = a[i * 130 + 105]; float x106 = a[i * 130 + 106]; float x107 = a[i * 130 + 107]; float x108 = a[i * 130 + 108]; float x109 = a[i * 130 + 109]; float x110 = a[i * 130 + 110]; float x111 = a[i * 130 + 111];
    float x112 = a[i * 130 + 112]; float x113 = a[i * 130 + 113]; float x114 = a[i * 130 + 114]; float x115 = a[i * 130 + 115]; float x116 = a[i * 130 + 116]; float x117 = a[i * 130 + 117]; float x118 = a[i * 130 + 118]; float x119 = a[i * 130 + 119];
    float x120 = a[i * 130 + 120]; float x121 = a[i * 130 + 121]; float x122 = a[i * 130 + 122]; float x123 = a[i * 130 + 123]; float x124 = a[i * 130 + 124]; float x125 = a[i * 130 + 125]; float x126 = a[i * 130 + 126]; float x127 = a[i * 130 + 127];
    float x128 = a[i * 130 + 128]; float x129 = a[i * 130 + 129];
    barrier(CLK_GLOBAL_MEM_FENCE);
    float s = 0.0f;
    s = s * x0 + x3; s = s * x1 + x10; s = s * x2 + x17; s = s * x3 + x24; s = s * x4 + x31; s = s * x5 + x38; s = s * x6 + x45; s = s * x7 + x52;
    s = s * x8 + x59; s = s * x9 + x66; s = s * x10 + x73; s = s * x11 + x80; s = s * x12 + x87; s = s * x13 + x94; s = s * x14 + x101; s = s * x15 + x108;
    s = s * x16 + x115; s = s * x17 + x122; s = s * x18 + x129; s = s * x19 + x6; s = s * x20 + x13; s = s * x21 + x20; s = s * x22 + x27; s = s * x23 + x34;
    s = s * x24 + x41; s = s * x25 + x48; s = s * x26 + x55; s = s * x27 + x62; s = s * x28 + x69; s = s * x29 + x76; s = s * x30 + x83; s = s * x31 + x90;
    s = s * x32 + x97; s = s * x33 + x104; s = s * x34 + x111; s = s * x35 + x118; s = s * x36 + x125; s = s * x37 + x2; s = s * x38 + x9; s = s * x39 + x16;
    s = s * x40 + x23; s = s * x41 + x30; s = s * x42 + x37; s = s * x43 + x44; s = s * x44 + x51; s = s * x45 + x58; s = s * x46 + x65; s = s * x47 + x72;
    s = s * x48 + x79; s = s * x49 + x86; s = s * x50 + x93; s = s * x51 + x100; s = s * x52 + x107; s = s * x53 + x114; s = s * x54 + x121; s = s * x55 + x128;
    s = s * x56 + x5; s = s * x57 + x12; s = s * x58 + x19; s = s * x59 + x26; s = s * x60 + x33; s = s * x61 + x40; s = s * x62 + x47; s = s * x63 + x54;
    s = s * x64 + x61; s = s * x65 + x68; s = s * x66 + x75; s = s * x67 + x82; s = s * x68 + x89; s = s * x69 + x96; s = s * x70 + x103; s = s * x71 + x110;
    s = s * x72 + x117; s = s * x73 + x124; s = s * x74 + x1; s = s * x75 + x8; s = s * x76 + x15; s = s * x77 + x22; s = s * x78 + x29; s = s * x79 + x36;
    s = s * x80 + x43; s = s * x81 + x50; s = s * x82 + x57; s = s * x83 + x64; s = s * x84 + x71; s = s * x85 + x78; s = s * x86 + x85; s = s * x87 + x92;
    s = s * x88 + x99; s = s * x89 + x106; s = s * x90 + x113; s = s * x91 + x120; s = s * x92 + x127; s = s * x93 + x4; s = s * x94 + x11; s = s * x95 + x18;
    s = s * x96 + x25; s = s * x97 + x32; s = s * x98 + x39; s = s * x99 + x46; s = s * x100 + x53; s = s * x101 + x60; s = s * x102 + x67; s = s * x103 + x74;
    s = s * x104 + x81; s = s * x105 + x88; s = s * x106 + x95; s = s * x107 + x102; s = s * x108 + x109; s = s * x109 + x116; s = s * x110 + x123; s = s * x111 + x0;
    s = s * x112 + x7; s = s * x113 + x14; s = s * x114 + x21; s = s * x115 + x28; s = s * x116 + x35; s = s * x117 + x42; s = s * x118 + x49; s = s * x119 + x56;
    s = s * x120 + x63; s = s * x121 + x70; s = s * x122 + x77; s = s * x123 + x84; s = s * x124 + x91; s = s * x125 + x98; s = s * x126 + x105; s = s * x127 + x112;
    s = s * x128 + x119; s = s * x129 + x126;
    a[i * 130 + 0] = s * x0; a[i * 130 + 1] = s * x1; a[i * 130 + 2] = s * x2; a[i * 130 + 3] = s * x3; a[i * 130 + 4] = s * x4; a[i * 130 + 5] = s * x5; a[i * 130 + 6] = s * x6; a[i * 130 + 7] = s * x7;
    a[i * 130 + 8] = s * x8; a[i * 130 + 9] = s * x9; a[i * 130 + 10] = s * x10; a[i * 130 + 11] = s * x11; a[i * 130 + 12] = s * x12; a[i * 130 + 13] = s * x13; a[i * 130 + 14] = s * x14; a[i * 130 + 15] = s * x15;
    a[i * 130 + 16] = s * x16; a[i * 130 + 17] = s * x17; a[i * 130 + 18] = s * x18; a[i * 130 + 19] = s * x19; a[i * 130 + 20] = s * x20; a[i * 130 + 21] = s * x21; a[i * 130 + 22] = s * x22; a[i * 130 + 23] = s * x23;
    a[i * 130 + 24] = s * x24; a[i * 130 + 25] = s * x25; a[i * 130 + 26] = s * x26; a[i * 130 + 27] = s * x27; a[i * 130 + 28] = s * x28; a[i * 130 + 29] = s * x29; a[i * 130 + 30] = s * x30; a[i * 130 + 31] = s * x31;
    a[i * 130 + 32] = s * x32; a[i * 130 + 33] = s * x33; a[i * 130 + 34] = s * x34; a[i * 130 + 35] = s * x35; a[i * 130 + 36] = s * x36; a[i * 130 + 37] = s * x37; a[i * 130 + 38] = s * x38; a[i * 130 + 39] = s * x39;
    a[i * 130 + 40] = s * x40; a[i * 130 + 41] = s * x41; a[i * 130 + 42] = s * x42; a[i * 130 + 43] = s * x43; a[i * 130 + 44] = s * x44; a[i * 130 + 45] = s * x45; a[i * 130 + 46] = s * x46; a[i * 130 + 47] = s * x47;
    a[i * 130 + 48] = s * x48; a[i * 130 + 49] = s * x49; a[i * 130 + 50] = s * x50; a[i * 130 + 51] = s * x51; a[i * 130 + 52] = s * x52; a[i * 130 + 53] = s * x53; a[i * 130 + 54] = s * x54; a[i * 130 + 55] = s * x55;
    a[i * 130 + 56] = s * x56; a[i * 130 + 57] = s * x57; a[i * 130 + 58] = s * x58; a[i * 130 + 59] = s * x59; a[i * 130 + 60] = s * x60; a[i * 130 + 61] = s * x61; a[i * 130 + 62] = s * x62; a[i * 130 + 63] = s * x63;
    a[i * 130 + 64] = s * x64; a[i * 130 + 65] = s * x65; a[i * 130 + 66] = s * x66; a[i * 130 + 67] = s * x67; a[i * 130 + 68] = s * x68; a[i * 130 + 69] = s * x69; a[i * 130 + 70] = s * x70; a[i * 130 + 71] = s * x71;
    a[i * 130 + 72] = s * x72; a[i * 130 + 73] = s * x73; a[i * 130 + 74] = s * x74; a[i * 130 + 75] = s * x75; a[i * 130 + 76] = s * x76; a[i * 130 + 77] = s * x77; a[i * 130 + 78] = s * x78; a[i * 130 + 79] = s * x79;
    a[i * 130 + 80] = s * x80; a[i * 130 + 81] = s * x81; a[i * 130 + 82] = s * x82; a[i * 130 + 83] = s * x83; a[i * 130 + 84] = s * x84; a[i * 130 + 85] = s * x85; a[i * 130 + 86] = s * x86; a[i * 130 + 87] = s * x87;
    a[i * 130 + 88] = s * x88; a[i * 130 + 89] = s * x89; a[i * 130 + 90] = s * x90; a[i * 130 + 91] = s * x91; a[i * 130 + 92] = s * x92; a[i * 130 + 93] = s * x93; a[i * 130 + 94] = s * x94; a[i * 130 + 95] = s * x95;
    a[i * 130 + 96] = s * x96; a[i * 130 + 97] = s * x97; a[i * 130 + 98] = s * x98; a[i * 130 + 99] = s * x99; a[i * 130 + 100] = s * x100; a[i * 130 + 101] = s * x101; a[i * 130 + 102] = s * x102; a[i * 130 + 103] = s * x103;
    a[i * 130 + 104] = s * x104; a[i * 130 + 105] = s * x105; a[i * 130 + 106] = s * x106; a[i * 130 + 107] = s * x107; a[i * 130 + 108] = s * x108; a[i * 130 + 109] = s * x109; a[i * 130 + 110] = s * x110; a[i * 130 + 111] = s * x111;
    a[i * 130 + 112] = s * x112; a[i * 130 + 113] = s * x113; a[i * 130 + 114] = s * x114; a[i * 130 + 115] = s * x115; a[i * 130 + 116] = s * x116; a[i * 130 + 117] = s * x117; a[i * 130 + 118] = s * x118; a[i * 130 + 119] = s * x119;
    a[i * 130 + 120] = s * x120; a[i * 130 + 121] = s * x121; a[i * 130 + 122] = s * x122; a[i * 130 + 123] = s * x123; a[i * 130 + 124] = s * x124; a[i * 130 + 125] = s * x125; a[i * 130 + 126] = s * x126; a[i * 130 + 127] = s * x127;
    a[i * 130 + 128] = s * x128; a[i * 130 + 129] = s * x129;
}
