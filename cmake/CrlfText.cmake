# Copies a text file with CR LF line ends, for the Windows package.
#
#   cmake -DSOURCE=README.md -DOUTPUT=.../README.txt -P CrlfText.cmake
cmake_minimum_required(VERSION 3.25)

file(READ ${SOURCE} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
