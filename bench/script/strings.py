def main():
    s = ''
    for i in range(1, 1000001):
        s += str(i % 1000) + ','
    count = 0
    for i in range(len(s)):
        if s[i] == ',':
            count += 1
    print(len(s), count)
main()
