// Upper-casing of single-byte text by a fixed Windows-1252 table, the same on
// every machine, for platforms that have no code page of their own.
#pragma once

unsigned char UpperCase1252(unsigned char c);
