<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Probe</name>
    <message>
        <source>Seen by everyone</source>
        <translation>Seen by everyone</translation>
    </message>
</context>
</TS>
