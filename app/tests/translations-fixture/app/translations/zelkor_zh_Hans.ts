<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hans" sourcelanguage="zh_CN">
<context>
    <name>Probe</name>
    <message>
        <source>Seen by everyone</source>
        <translation>人人可见</translation>
    </message>
</context>
</TS>
