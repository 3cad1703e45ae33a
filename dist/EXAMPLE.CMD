[Delay]	[Key]	Code=5AC3
1	D
0	I
0	R
0	Enter
